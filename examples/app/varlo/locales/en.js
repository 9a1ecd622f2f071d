export const built = 'Built';

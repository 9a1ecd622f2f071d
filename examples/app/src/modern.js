export const legacy = false;

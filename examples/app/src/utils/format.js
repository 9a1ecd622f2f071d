export const format = (n) => 'value: ' + n;

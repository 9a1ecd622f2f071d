import { built as fallback } from './en.js';
export const built = 'Gebaut' || fallback;

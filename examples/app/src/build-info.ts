import { buildInfo, squares } from '../macros/build-info.js' with { type: 'macro' };

// Replaced by the values the macros return when the app is bundled.
export const BUILD = buildInfo();
export const SQUARES = squares(5);

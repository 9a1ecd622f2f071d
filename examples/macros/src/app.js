import { version, fibonacci, keywordPattern, featureTable, clamp } from '../macros/build.js' with { type: 'macro' };
import * as strings from '../macros/strings.cjs' with { type: 'macro' };
import { render } from './render.js';

// Constants declared before a macro call are passed by value.
const FEATURES = ['search', 'beta-export', 'sharing'];

export const VERSION = version();
export const FIRST_TEN = fibonacci(10);
export const IS_KEYWORD = keywordPattern(['if', 'else', 'while'], 'u');
export const FLAGS = featureTable(FEATURES);
export const percent = clamp(0, 100);

export function banner(name) {
    return render(strings.shout('welcome') + ' ' + name, strings['repeat']('=', 3));
}

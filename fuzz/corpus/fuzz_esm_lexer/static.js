import x, { a as b } from './a.js' with { type: 'json' };
export * as ns from "./b";
export { c, 'd' as e } from './c';

// Build-time macros: these run while the app is transformed, never in the shipped code.
import { readFileSync } from 'node:fs';

const pkg = JSON.parse(readFileSync(new URL('../package.json', import.meta.url), 'utf8'));

export function version() {
  return pkg.version;
}

// Asynchronous macros work too: the transform waits for the promise.
export async function fibonacci(count) {
  const out = [0, 1];
  while (out.length < count) out.push(out[out.length - 1] + out[out.length - 2]);
  return out.slice(0, count);
}

export function keywordPattern(words, flags) {
  return new RegExp(`^(?:${words.join('|')})$`, flags);
}

export function featureTable(features) {
  return Object.fromEntries(features.map((name, i) => [name, { bit: 1 << i, enabled: !name.startsWith('beta-') }]));
}

// A function value is written into the code as it was written here.
export function clamp(lo, hi) {
  return new Function('v', `return Math.min(${hi}, Math.max(${lo}, v));`);
}

// Build-time macros of the example app: they run while the app is bundled, never in its output.
import { readFileSync } from 'node:fs';

const pkg = JSON.parse(readFileSync(new URL('../package.json', import.meta.url), 'utf8'));

export function buildInfo() {
  return { name: pkg.name, version: pkg.version };
}

export function squares(count) {
  return Array.from({ length: count }, (_, i) => i * i);
}

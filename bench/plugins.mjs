// Whole builds of the real app (bench/realapp) by Rollup, esbuild and Vite, each with its own
// resolver and with varlo's plug-in (resolution and the macro text search), alternating rounds.
//   npm install --prefix bench/realapp --ignore-scripts   (done by scripts/setup.sh)
//   node bench/plugins.mjs [rounds]
import { builds, installed } from './realapp/builds.mjs';

if (!installed()) {
  console.error('bench/realapp is not installed: npm install --prefix bench/realapp --ignore-scripts');
  process.exit(1);
}
const rounds = Number(process.argv[2] ?? 5);

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x) => `${Math.round(x)} ms`;

console.log('| bundler | resolver | best | median | own / this (median) | modules |');
console.log('|---|---|---|---|---|---|');
for (const [bundler, variants] of Object.entries(builds)) {
  const sides = Object.keys(variants);
  const times = Object.fromEntries(sides.map((side) => [side, []]));
  const modules = {};
  for (const side of sides) await variants[side](); // warm-up: module loading, first disk reads
  for (let round = 0; round < rounds; round++) {
    // Alternate the order so load changes on the shared machine fall on every side alike.
    for (const side of round % 2 === 0 ? sides : [...sides].reverse()) {
      const start = performance.now();
      modules[side] = (await variants[side]()).size;
      times[side].push(performance.now() - start);
    }
  }
  const own = median(times.own);
  for (const side of sides) {
    const label = side === 'own' ? `${bundler}'s own` : side === 'varlo' ? 'varlo plug-in' : side;
    const m = median(times[side]);
    const best = ms(Math.min(...times[side]));
    console.log(`| ${bundler} | ${label} | ${best} | ${ms(m)} | ${(own / m).toFixed(2)}x | ${modules[side]} |`);
  }
}

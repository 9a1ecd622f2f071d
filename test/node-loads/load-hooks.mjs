// Module hooks of record-loads.mjs: each file URL that Node.js loads is appended to the output.
import { appendFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

let output;

export function initialize(data) {
  output = data.output;
}

export async function load(url, context, nextLoad) {
  if (url.startsWith('file:')) appendFileSync(output, `${fileURLToPath(url)}\n`);
  return nextLoad(url, context);
}

import { createRequire } from 'node:module';

const __require = createRequire(import.meta.url);
const { name } = __require('../package.json');

export function banner() {
  return {
    name: 'banner',
    renderChunk(code) {
      return `/* ${name} */\n${code}`;
    },
  };
}

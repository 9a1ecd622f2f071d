// Prepends a comment to every chunk.
export function banner({ text }) {
  return { name: 'banner', renderChunk: (code) => `/* ${text} */\n${code}` };
}

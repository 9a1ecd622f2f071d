// A stand-in minifier: strips line comments.
export default function minify(code) {
  return code.replace(/^\s*\/\/.*$/gm, '');
}

// Reads a JSON array of {code, tsx} from the file given as argument and prints a JSON array
// telling for each whether TypeScript's own parser reports a syntax error.
const fs = require('fs');
const path = require('path');
const ts = require(path.join(__dirname, '../../../test/corpus/node_modules/typescript'));
const cases = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const out = cases.map(({ code, tsx }) => {
  const sf = ts.createSourceFile(tsx ? 'input.tsx' : 'input.ts', code, ts.ScriptTarget.ESNext,
                                 false, tsx ? ts.ScriptKind.TSX : ts.ScriptKind.TS);
  const d = sf.parseDiagnostics;
  return d.length === 0 ? { ok: true } : { ok: false, message: ts.flattenDiagnosticMessageText(d[0].messageText, '\n'), start: d[0].start };
});
process.stdout.write(JSON.stringify(out));

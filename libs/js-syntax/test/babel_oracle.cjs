// Reads a JSON array of {code, typescript} from the file given as argument and prints a JSON
// array telling for each whether @babel/parser accepts it with the JSX plugin (and the
// TypeScript plugin when asked), as a module when it has module syntax.
const fs = require('fs');
const path = require('path');
const babel = require(path.join(__dirname, '../../../test/corpus/node_modules/@babel/parser'));
const cases = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const out = cases.map(({ code, typescript }) => {
  try {
    babel.parse(code, {
      sourceType: 'unambiguous',
      plugins: typescript ? ['jsx', 'typescript'] : ['jsx'],
      errorRecovery: false,
    });
    return { ok: true };
  } catch (e) {
    return { ok: false, message: e.message };
  }
});
process.stdout.write(JSON.stringify(out));

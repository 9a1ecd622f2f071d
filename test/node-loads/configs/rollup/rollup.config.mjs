import { defineConfig } from 'rollup';
import { parseAst } from 'rollup/parseAst';

const virtual = {
  name: 'virtual',
  resolveId: (id) => (id === 'virtual:build' ? id : null),
  load: (id) => (id === 'virtual:build' ? `export default ${JSON.stringify(parseAst('1').type)}` : null),
};

export default defineConfig({
  input: 'src/main.js',
  output: { dir: 'dist', format: 'es' },
  plugins: [virtual],
});

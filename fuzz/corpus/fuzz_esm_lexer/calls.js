const a = import('./e.js');
const b = import(`./l/${name}.json`);
require('./i');
const r = require;
if (import.meta.url) import('./h/' + n, { with: {} });

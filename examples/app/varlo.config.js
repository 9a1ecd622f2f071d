// Build configuration of the example app. `varlo invalidations varlo.config.js` lists every
// file whose change (or creation) means a build tool must load this configuration again.

// Static imports: followed into each file they name.
import { banner } from './varlo/plugins/banner.js';
import defaults from './varlo/presets/default.json' with { type: 'json' };
import { format } from '#utils/format';

export default {
  defaults,
  plugins: [banner({ text: format('example-app') })],
  // A dynamic import of a fixed file: followed like a static one.
  minifier: () => import('./varlo/plugins/minify.js'),
  // A computed import: every file under varlo/locales/ may be loaded, and a new one there
  // must be noticed too.
  messages: (locale) => import(`./varlo/locales/${locale}.js`),
  // A module name known only at run time: nothing to follow, so the result must be recomputed
  // on every start.
  extra: (name) => import(name),
};

// Vite's types are ES modules only.
import type { Plugin } from 'vite' with { 'resolution-mode': 'import' };
import type { VarloPluginOptions } from './options.js';

/** The varlo plug-in for Vite: `plugins: [varlo()]`; options override Vite's resolve settings. */
declare function varlo(options?: varlo.Options): Plugin;
declare namespace varlo {
  export type Options = VarloPluginOptions;
  export { varlo as default };
}
export = varlo;

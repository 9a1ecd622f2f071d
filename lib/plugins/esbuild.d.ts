import type { Plugin } from 'esbuild';
import type { VarloPluginOptions } from './options.js';

/** The varlo plug-in for esbuild: `plugins: [varlo()]` with `bundle: true`. */
declare function varlo(options?: varlo.Options): Plugin;
declare namespace varlo {
  export type Options = VarloPluginOptions;
  export { varlo as default };
}
export = varlo;

import type { Plugin } from 'rollup';
import type { VarloPluginOptions } from './options.js';

/** The varlo plug-in for Rollup: `plugins: [varlo(), commonjs()]`. */
declare function varlo(options?: varlo.Options): Plugin;
declare namespace varlo {
  export type Options = VarloPluginOptions;
  export { varlo as default };
}
export = varlo;

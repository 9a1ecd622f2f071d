// Options shared by the varlo bundler plug-ins.
import type { IncludeNodeModules } from '../../index.js';

export interface VarloPluginOptions {
  /** Project root: where root-relative specifiers and tsconfig.json are looked for. Default: the bundler's root or working directory. */
  root?: string;
  /** 1: bundler rules (default); 2: Node.js rules. */
  mode?: 1 | 2;
  /**
   * Condition names for package `exports`/`imports`, besides `import`/`require` (from the import
   * kind) and `default`. Default: the bundler's own for its target (`browser`, `module`, ...).
   */
  conditions?: string[];
  /** Extensions tried, in order (with or without the dot). Default: the mode's list. */
  extensions?: string[];
  /** Package entry fields: names (`main`, `module`, `source`, `browser`) or the Resolver's bits. */
  entries?: string[] | number;
  /** Whether package.json `exports` and `imports` are used. Default: true. */
  packageExports?: boolean;
  /** tsconfig.json paths and TypeScript extensions. Default: true in mode 1. */
  typescript?: boolean;
  /** Which packages are resolved; the others stay external. Default: all. */
  includeNodeModules?: IncludeNodeModules;
}

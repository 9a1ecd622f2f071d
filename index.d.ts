// Type declarations of the varlo native add-on.

/** Bits of an entry kind returned by the `kind` function of a custom file system. */
export type EntryKindBits = number;

/**
 * A file system seen through three synchronous JavaScript functions, replacing the operating
 * system's for one `Resolver`. All three are called on the JavaScript thread, during `resolve`
 * and `getInvalidations`; asynchronous functions are not supported.
 */
export interface JsFileSystemOptions {
  /**
   * Returns the whole content of the file as a Buffer (any Uint8Array is accepted). Throwing, or
   * returning anything else (a string, a Promise), makes the file unreadable.
   */
  read(path: string): Uint8Array;
  /** Returns the target stored in the symbolic link at `path`, absolute or relative. */
  readLink(path: string): string;
  /**
   * Returns the kind of entry at `path` as bits: 1 file, 2 directory, 4 symbolic link (a link to a
   * directory is 6, to a file 5); 0 when nothing is there. Higher bits are ignored; any failure reads as 0.
   */
  kind(path: string): EntryKindBits;
  /** Accepted and validated like `JsResolverOptions.includeNodeModules`; has no effect here. */
  includeNodeModules?: IncludeNodeModules;
}

/**
 * Which packages reached through a bare specifier are resolved; the others resolve to `External`.
 * `true` resolves all, `false` none; a list resolves exactly the packages named; a map makes the
 * packages mapped to `false` external and resolves every other.
 */
export type IncludeNodeModules = boolean | string[] | Record<string, boolean>;

export interface JsResolverOptions {
  /** A custom file system; absent means the operating system's. */
  fs?: JsFileSystemOptions;
  /** Replaces the default rule (`true`: every package is resolved). */
  includeNodeModules?: IncludeNodeModules;
  /**
   * Replaces the resolver's conditions with these bits (low 18 bits): import 0x1, require 0x2,
   * module 0x4, node 0x8, browser 0x10, worker 0x20, worklet 0x40, electron 0x80,
   * development 0x100, production 0x200, types 0x400, default 0x800, style 0x1000,
   * sass 0x2000, less 0x4000, stylus 0x8000, react-server 0x10000, source 0x20000.
   */
  conditions?: number;
  /**
   * Replaces the `node_modules` search: given a package name and the importing file, returns the
   * package's directory. Throwing, or returning anything but a string, makes that package not found.
   */
  moduleDirResolver?: (name: string, fromPath: string) => string;
  /** 1: bundler rules (every extension on). 2: Node.js rules, with module types in results. */
  mode: 1 | 2;
  /**
   * Replaces the package entry fields consulted with these bits (low 7 bits): main 0x1,
   * module 0x2, source 0x4, browser 0x8, alias 0x10, tsconfig 0x20, types 0x40.
   */
  entries?: number;
  /** Replaces the extensions tried, without dots, in trial order. */
  extensions?: string[];
  /** Whether package.json `exports` and `imports` are used (always on when `typescript` is true). */
  packageExports: boolean;
  /** Adds tsconfig.json paths, TypeScript extensions and extension search in `exports` targets. */
  typescript?: boolean;
}

/** How the specifier was written: an `import`, a `require` call, or a URL from HTML or CSS. */
export type SpecifierType = 'esm' | 'commonjs' | 'url';

export interface ResolveOptions {
  /** The specifier, as written. */
  filename: string;
  specifierType: SpecifierType;
  /** Absolute path of the importing file. */
  parent: string;
  /** Condition names for this call; unknown names are passed on as custom conditions. */
  packageConditions?: string[];
}

export type Resolution =
  | { type: 'Path'; value: string }
  | { type: 'Builtin'; value: { scheme: string; module: string } }
  | { type: 'External' }
  | { type: 'Empty' }
  | { type: 'Global'; value: string };

/** A creation on disk that would change the answer. */
export type FileCreateInvalidation =
  | { filePath: string }
  | { fileName: string; aboveFilePath: string }
  | { glob: string };

export type PackageJsonErrorKind =
  | 'InvalidPackageTarget'
  | 'PackagePathNotExported'
  | 'InvalidSpecifier'
  | 'ImportNotDefined';

export type UrlErrorText =
  | 'empty host'
  | 'invalid international domain name'
  | 'invalid port number'
  | 'invalid IPv4 address'
  | 'invalid IPv6 address'
  | 'invalid domain character'
  | 'relative URL without a base'
  | 'relative URL with a cannot-be-a-base base'
  | 'a cannot-be-a-base URL doesn\u2019t have a host to set'
  | 'URLs more than 4 GB are not supported';

export type SpecifierError =
  | { type: 'InvalidSpecifier'; kind: 'EmptySpecifier' | 'InvalidPackageSpecifier' | 'InvalidFileUrl' }
  | { type: 'InvalidSpecifier'; kind: 'UrlError'; value: UrlErrorText };

/** A failed resolution, as data. */
export type ResolverError =
  | { type: 'UnknownScheme'; scheme: string }
  | { type: 'UnknownError' }
  | { type: 'FileNotFound'; relative: string; from: string }
  | { type: 'ModuleNotFound'; module: string }
  | { type: 'ModuleEntryNotFound'; module: string; entry_path: string; package_path: string; field: string }
  | { type: 'ModuleSubpathNotFound'; module: string; path: string; package_path: string }
  | { type: 'JsonError'; path: string; line: number; column: number; message: string }
  | { type: 'IOError'; message: string }
  | { type: 'PackageJsonError'; module: string; path: string; error: PackageJsonErrorKind }
  | { type: 'PackageJsonNotFound'; from: string }
  | SpecifierError
  | { type: 'TsConfigExtendsNotFound'; tsconfig: string; error: ResolverError };

/** 0 not computed (mode 1, or no file), 1 CommonJS or JSON, 2 ECMAScript module. */
export type ModuleType = 0 | 1 | 2;

export interface ResolveResult {
  /** The answer, or `undefined` when the resolution failed. */
  resolution: Resolution | undefined;
  /** Files whose change or deletion makes the answer stale. */
  invalidateOnFileChange: string[];
  /** Creations that make the answer stale. */
  invalidateOnFileCreate: FileCreateInvalidation[];
  /** The query split off the specifier (starts with `?`); present only on success. */
  query?: string;
  /** Whether the resolved file may have side effects (`true` unless its package says otherwise). */
  sideEffects: boolean;
  /** The failure, or `undefined` on success. */
  error: ResolverError | undefined;
  /** Computed in mode 2 only. */
  moduleType: ModuleType;
}

export interface Invalidations {
  invalidateOnFileChange: string[];
  invalidateOnFileCreate: FileCreateInvalidation[];
  /** True when the result must be recomputed on every start (for example a `require` of a computed name). */
  invalidateOnStartup: boolean;
}

/**
 * Errors thrown by varlo itself (bad arguments, Node-API failures) are `Error` objects whose `code`
 * is a Node-API status name. Exceptions raised by JavaScript callbacks propagate unchanged.
 */
export interface VarloError extends Error {
  code:
    | 'Ok'
    | 'InvalidArg'
    | 'ObjectExpected'
    | 'StringExpected'
    | 'NameExpected'
    | 'FunctionExpected'
    | 'NumberExpected'
    | 'BooleanExpected'
    | 'ArrayExpected'
    | 'GenericFailure'
    | 'PendingException'
    | 'Cancelled'
    | 'EscapeCalledTwice'
    | 'HandleScopeMismatch'
    | 'CallbackScopeMismatch'
    | 'QueueFull'
    | 'Closing'
    | 'BigintExpected'
    | 'DateExpected'
    | 'ArrayBufferExpected'
    | 'DetachableArraybufferExpected'
    | 'WouldDeadlock'
    | 'NoExternalBuffersAllowed'
    | 'Unknown';
}

/**
 * A module resolver with its own cache. Facts about the disk are learned once and never refreshed:
 * use the invalidation lists of each answer to know when to build a new `Resolver`.
 */
export declare class Resolver {
  /** @param projectRoot absolute path of the project root (need not exist). */
  constructor(projectRoot: string, options: JsResolverOptions);
  /** Resolves one specifier. Resolution failures come back in `error`; only bad arguments throw. */
  resolve(options: ResolveOptions): ResolveResult;
  /**
   * Walks the import graph of a configuration or plug-in file, resolving each reference as
   * Node.js does, and returns what would make it stale; the same call on the same tree gives the
   * same lists in the same order. Throws `Failed to resolve invalidations` (code
   * `GenericFailure`) when the walk fails; its `cause` is an `Error` naming the file and what
   * went wrong there.
   */
  getInvalidations(path: string): Invalidations;
}

/** The source kinds accepted by `transform`. */
export declare const Type: {
  readonly JS: 0;
  readonly JSX: 1;
  readonly TS: 2;
  readonly TSX: 3;
};
export type Type = (typeof Type)[keyof typeof Type];

/** A value that a macro may receive or return. */
export type MacroValue =
  | undefined
  | null
  | boolean
  | number
  | string
  | RegExp
  | MacroValue[]
  | { [key: string]: MacroValue }
  | ((...args: any[]) => any);

/** The rejection reason of a macro promise: kind 1 the module could not be loaded, 2 the macro failed. */
export interface JsMacroError {
  kind: 1 | 2;
  message: string;
}

/**
 * Loads the module `source`, calls its export `exportName` with `args` and returns the result (or a
 * promise of it). The first argument is always `null`. A promise should reject with a `JsMacroError`.
 */
export type MacroRunner = (
  err: null,
  source: string,
  exportName: string,
  args: MacroValue[],
  loc: { line: number; col: number },
) => MacroValue | Promise<MacroValue>;

export interface TransformResult {
  code: string;
  /** A version 3 source map, as JSON text. */
  map: string;
}

/**
 * Expands the build-time macros of one source file (calls of functions imported with
 * `with { type: "macro" }`). Rejects with code `GenericFailure` and the rendered diagnostics.
 */
export declare function transform(
  type: Type,
  filename: string,
  code: string,
  macroRunner: MacroRunner,
): Promise<TransformResult>;

/** What a macro produced besides its value, for the bundler to emit (for example CSS rules). */
export interface MacroAsset {
  /** The kind of content, for example "css". */
  type: string;
  content: string;
}

/** The conditions under which the macros' results go stale; every path is absolute. */
export interface MacroInvalidations {
  /** Files whose change or deletion re-runs the macros: the macro modules, what they import, and what the macros reported. */
  fileChange: string[];
  fileCreate: FileCreateInvalidation[];
  /** Environment variables the macros read. */
  env: string[];
  /** Re-run on every start of the bundler. */
  startup: boolean;
  /** Re-run on every build. */
  build: boolean;
}

/** One report, as `onInvalidation` hears it. */
export type MacroInvalidation =
  | { type: 'fileChange'; path: string }
  | { type: 'fileCreate'; create: FileCreateInvalidation }
  | { type: 'env'; name: string }
  | { type: 'startup' }
  | { type: 'build' };

/**
 * The `this` of a macro run by `createMacroRunner`. Each method throws a `TypeError` on bad
 * arguments, which fails the macro. Relative paths are taken from the working directory.
 */
export interface MacroContext {
  /** Adds an asset (`type` a non-empty string, `content` a string). */
  addAsset(asset: MacroAsset): void;
  /** Re-runs the macros when this file changes or is deleted. */
  invalidateOnFileChange(path: string): void;
  /** Re-runs the macros when a matching file is created. */
  invalidateOnFileCreate(condition: FileCreateInvalidation): void;
  /** Re-runs the macros when this environment variable changes. */
  invalidateOnEnvChange(name: string): void;
  /** Re-runs the macros on every start of the bundler. */
  invalidateOnStartup(): void;
  /** Re-runs the macros on every build. */
  invalidateOnBuild(): void;
}

export interface MacroRunnerOptions {
  /** Root for the dependency walk of the macro modules; defaults to the directory of the file. */
  projectRoot?: string;
  /** Hears each asset as it is added. */
  onAsset?: (asset: MacroAsset) => void;
  /** Hears each new condition (each is reported once per runner). */
  onInvalidation?: (invalidation: MacroInvalidation) => void;
}

/** The ready-made runner, with what its macros reported so far. */
export interface NodeMacroRunner extends MacroRunner {
  /** The assets in the order they were added. */
  readonly assets: MacroAsset[];
  readonly invalidations: MacroInvalidations;
}

/**
 * A macro runner that runs macros in this Node process: each macro module is loaded with
 * `import()`, resolved from the directory of `filename` (the file being transformed), and the
 * named export is called with a `MacroContext` as `this` and the arguments (its promise is
 * awaited). A module that changed on disk since it was loaded, or whose imports changed, is loaded
 * afresh. Rejects with kind 1 when the module cannot be loaded and kind 2 when the export is
 * missing or throws.
 */
export declare function createMacroRunner(filename: string, options?: MacroRunnerOptions): NodeMacroRunner;

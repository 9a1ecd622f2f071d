// Independent scope analysis with acorn and eslint-scope, for many files at once. Input file:
// one line per source, "module<TAB>path" or "script<TAB>path". Output per source: a line
// "file <index>", then "unparsable" or one line per identifier that eslint-scope knows as a
// binding or a reference: "<utf-8 byte offset> <binding id>", where the id is "g" for a reference
// no declaration answers, or a number shared by all identifiers of one variable.
"use strict";
const fs = require("fs");
const acorn = require("acorn");
const eslintScope = require("eslint-scope");

// UTF-16 index -> UTF-8 byte offset.
function byteOffsets(code) {
  const bytes = new Uint32Array(code.length + 1);
  let b = 0;
  for (let i = 0; i < code.length; i++) {
    bytes[i] = b;
    const c = code.charCodeAt(i);
    if (c < 0x80) b += 1;
    else if (c < 0x800) b += 2;
    else if (c >= 0xd800 && c <= 0xdbff && i + 1 < code.length) {
      bytes[i + 1] = b;
      b += 4;
      i++;
    } else b += 3;
  }
  bytes[code.length] = b;
  return bytes;
}

function analyse(sourceType, code) {
  let ast;
  try {
    ast = acorn.parse(code, { ecmaVersion: "latest", sourceType, allowHashBang: true, ranges: true });
  } catch (e) {
    return ["unparsable"];
  }
  const manager = eslintScope.analyze(ast, { ecmaVersion: 2022, sourceType });
  const bytes = byteOffsets(code);
  const ids = new Map();
  function idOf(variable) {
    // A class declaration's inner name is the same class as its outer binding.
    const def = variable.defs[0];
    if (def && def.type === "ClassName" && def.node.type === "ClassDeclaration" &&
        variable.scope.type === "class") {
      const outer = variable.scope.upper.set.get(variable.name);
      if (outer) variable = outer;
    }
    // Implicit globals; a function's implicit `arguments` is a variable of its own.
    if (variable.defs.length === 0 && variable.scope.type === "global") return "g";
    if (!ids.has(variable)) ids.set(variable, ids.size + 1);
    return String(ids.get(variable));
  }
  // eslint-scope leaves a script's references to its own top-level declarations unresolved
  // (other scripts share that global scope); they are bindings of the program all the same.
  const global = manager.globalScope;
  function resolvedOf(ref) {
    if (ref.resolved) return ref.resolved;
    const v = global.set.get(ref.identifier.name);
    return v && v.defs.length > 0 ? v : null;
  }
  // Under a direct `eval` or inside `with`, eslint-scope gives up on resolving names; this
  // resolver binds them lexically, so those references are not compared.
  function dynamic(scope) {
    for (let s = scope; s; s = s.upper) {
      if (s.type === "with" || (s.dynamic && s.type !== "global")) return true;
    }
    return false;
  }
  // eslint-scope does not give sloppy functions declared in blocks their `var` binding in the
  // enclosing function (Annex B.3.3): references that only such a binding answers are skipped.
  const blockFunctions = new Map();  // function scope -> names
  for (const scope of manager.scopes) {
    if (scope.type === "function" || scope.type === "global" || scope.isStrict) continue;
    for (const v of scope.variables) {
      if (!v.defs.some((d) => d.type === "FunctionName")) continue;
      const fn = scope.variableScope;
      if (!blockFunctions.has(fn)) blockFunctions.set(fn, new Set());
      blockFunctions.get(fn).add(v.name);
    }
  }
  function annexB(ref) {
    for (let s = ref.from; s; s = s.upper) {
      const names = blockFunctions.get(s);
      if (names && names.has(ref.identifier.name)) return true;
    }
    return false;
  }
  const out = new Map();
  for (const scope of manager.scopes) {
    for (const v of scope.variables) {
      for (const id of v.identifiers) out.set(id.start, idOf(v));
    }
    for (const ref of scope.references) {
      const v = resolvedOf(ref);
      if (!v && (dynamic(ref.from) || annexB(ref))) continue;
      out.set(ref.identifier.start, v ? idOf(v) : "g");
    }
  }
  const lines = [];
  for (const [start, id] of out) lines.push(bytes[start] + " " + id);
  return lines;
}

const list = fs.readFileSync(process.argv[2], "utf8").split("\n").filter(Boolean);
const chunks = [];
list.forEach((line, i) => {
  const [sourceType, path] = line.split("\t");
  chunks.push("file " + i);
  for (const l of analyse(sourceType, fs.readFileSync(path, "utf8"))) chunks.push(l);
});
process.stdout.write(chunks.join("\n") + "\n");

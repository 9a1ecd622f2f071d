'use strict';
// Decodes the packed string that the native side of `resolve` returns into the result object.
// The numbers below must match the native encoder's table (src/resolver/packed_layout.h); the
// binding hands that table over and test/resolver-packed-layout.test.js compares the two.
//
// Layout, in units of the string (a one-byte string when every text is ASCII, else a two-byte
// one; the same layout in both). A number is seven bits per unit, lowest first, every unit but
// the last with number.more set; a text is its length as a number followed by its units.
// Header: resolution kind + 1 (0 for none), flags, module type, number of changed paths,
// number of creation entries. Then the resolution's two texts, the query when flagged, the
// changed paths, each creation entry as a tag unit and its texts, and when flagged the error
// object (field count, then name, value tag and value per field).

const LAYOUT = Object.freeze({
  resolution: Object.freeze({ Path: 1, Builtin: 2, External: 3, Empty: 4, Global: 5 }),
  flag: Object.freeze({ query: 1, sideEffects: 2, error: 4, repeatable: 8 }),
  create: Object.freeze({ filePath: 0, fileName: 1, glob: 2 }),
  errorValue: Object.freeze({ text: 0, number: 1, object: 2 }),
  number: Object.freeze({ more: 0x80 }),
});

const { resolution: KIND, flag: FLAG, create: CREATE, errorValue: VALUE } = LAYOUT;
const MORE = LAYOUT.number.more;

// The string being decoded and the position in it: module state rather than closures, so a
// call allocates nothing but the result.
let s = '';
let i = 0;

function num() {
  let unit = s.charCodeAt(i++);
  if (unit < MORE) return unit;
  let n = unit - MORE;
  let scale = MORE;
  do {
    unit = s.charCodeAt(i++);
    n += (unit & (MORE - 1)) * scale;
    scale *= MORE;
  } while (unit >= MORE);
  return n;
}

function text() {
  const n = num();
  const t = s.slice(i, i + n);
  i += n;
  return t;
}

// Iterative: error objects nest only a level or two, but nothing here trusts that.
function object() {
  const root = {};
  const stack = [{ o: root, left: num() }];
  while (stack.length > 0) {
    const top = stack[stack.length - 1];
    if (top.left === 0) {
      stack.pop();
      continue;
    }
    top.left--;
    const name = text();
    const tag = s.charCodeAt(i++);
    if (tag === VALUE.text) {
      top.o[name] = text();
    } else if (tag === VALUE.number) {
      top.o[name] = Number(text());
    } else {
      const nested = {};
      top.o[name] = nested;
      stack.push({ o: nested, left: num() });
    }
  }
  return root;
}

function decodeResolveResult(packed) {
  s = packed;
  i = 0;
  const result = decode();
  s = '';
  return result;
}

function decode() {
  const kind = s.charCodeAt(i++);
  const flags = s.charCodeAt(i++);
  const moduleType = s.charCodeAt(i++);
  const nChange = num();
  const nCreate = num();
  const a = text();
  const b = text();
  let resolution;
  switch (kind) {
    case KIND.Path:
      resolution = { type: 'Path', value: a };
      break;
    case KIND.Builtin:
      resolution = { type: 'Builtin', value: { scheme: a, module: b } };
      break;
    case KIND.External:
      resolution = { type: 'External' };
      break;
    case KIND.Empty:
      resolution = { type: 'Empty' };
      break;
    case KIND.Global:
      resolution = { type: 'Global', value: a };
      break;
    default:
      resolution = undefined;
  }
  const query = (flags & FLAG.query) !== 0 ? text() : undefined;
  const change = [];
  for (let k = 0; k < nChange; k++) change.push(text());
  const create = [];
  for (let k = 0; k < nCreate; k++) {
    const tag = s.charCodeAt(i++);
    if (tag === CREATE.filePath) {
      create.push({ filePath: text() });
    } else if (tag === CREATE.fileName) {
      const fileName = text();
      create.push({ fileName, aboveFilePath: text() });
    } else {
      create.push({ glob: text() });
    }
  }
  const sideEffects = (flags & FLAG.sideEffects) !== 0;
  const error = (flags & FLAG.error) !== 0 ? object() : undefined;
  // The same shape for every result, with "query" only when the specifier had one.
  if ((flags & FLAG.query) !== 0) {
    return {
      resolution,
      invalidateOnFileChange: change,
      invalidateOnFileCreate: create,
      query,
      sideEffects,
      error,
      moduleType,
    };
  }
  return { resolution, invalidateOnFileChange: change, invalidateOnFileCreate: create, sideEffects, error, moduleType };
}

// Whether the native side marked the answer as the same for every repeat of the call.
function isRepeatable(packed) {
  return (packed.charCodeAt(1) & FLAG.repeatable) !== 0;
}

module.exports = { LAYOUT, decodeResolveResult, isRepeatable };

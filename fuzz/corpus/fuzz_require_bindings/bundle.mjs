import { createRequire } from "node:module";
var __require = /* @__PURE__ */ (() => createRequire(import.meta.url))();
__require("dep"); r = (0, m.createRequire)(u); r(`x`);

const presetEnv = require('@babel/preset-env');

module.exports = function config(api) {
  api.cache(true);
  return {
    presets: [[presetEnv.default ?? presetEnv, { targets: 'defaults', modules: false }]],
  };
};

// Registration entry of the add-on.
#include <node_api.h>

namespace {

napi_value init(napi_env /*env*/, napi_value exports) { return exports; }

}  // namespace

NAPI_MODULE_INIT() { return init(env, exports); }

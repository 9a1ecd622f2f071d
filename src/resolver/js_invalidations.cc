/*
 * Turns recorded invalidation conditions into JavaScript values: file changes become an array of
 * path strings, and file creations an array of small objects. The list functions size the array
 * first and fill it by index, so the order of the record is kept. A failing Node-API call ends the
 * conversion, and its error is returned instead of a partial list.
 */
#include "resolver/js_invalidations.h"

namespace varlo::resolver_binding {

BResult<napi_value> create_invalidation_to_js(napi_env env,
                                              const resolver::FileCreateInvalidation& entry) {
  using Entry = resolver::FileCreateInvalidation;
  VARLO_NAPI_TRY(napi_value object, napi::make_object(env));
  // The object has no type tag: a reader tells the kinds apart by which properties are present, so
  // the names set below must stay distinct.
  switch (entry.kind()) {
    case Entry::Kind::Path: {
      const auto& path = std::get<Entry::Path>(entry.value);
      VARLO_NAPI_TRY(napi_value value, napi::make_string_lossy(env, path.path.path()));
      VARLO_TRY_VOID(napi::set_property(env, object, "filePath", value));
      break;
    }
    case Entry::Kind::FileName: {
      const auto& name = std::get<Entry::FileName>(entry.value);
      VARLO_NAPI_TRY(napi_value file_name, napi::make_string_lossy(env, name.file_name));
      VARLO_TRY_VOID(napi::set_property(env, object, "fileName", file_name));
      // The condition needs both halves: the file name to look for and the path above which its
      // appearance matters.
      VARLO_NAPI_TRY(napi_value above, napi::make_string_lossy(env, name.above.path()));
      VARLO_TRY_VOID(napi::set_property(env, object, "aboveFilePath", above));
      break;
    }
    case Entry::Kind::Glob: {
      const auto& glob = std::get<Entry::Glob>(entry.value);
      VARLO_NAPI_TRY(napi_value value, napi::make_string_lossy(env, glob.pattern));
      VARLO_TRY_VOID(napi::set_property(env, object, "glob", value));
      break;
    }
  }
  return object;
}

BResult<napi_value> change_list_to_js(napi_env env,
                                      const std::vector<resolver::InternedPath>& paths) {
  VARLO_NAPI_TRY(napi_value array, napi::make_array(env, paths.size()));
  for (size_t i = 0; i < paths.size(); ++i) {
    VARLO_NAPI_TRY(napi_value value, napi::make_string_lossy(env, paths[i].path()));
    // Node-API takes 32-bit element indexes, hence the cast from size_t.
    VARLO_TRY_VOID(napi::set_element(env, array, static_cast<uint32_t>(i), value));
  }
  return array;
}

BResult<napi_value> create_list_to_js(
    napi_env env, const std::vector<resolver::FileCreateInvalidation>& entries) {
  VARLO_NAPI_TRY(napi_value array, napi::make_array(env, entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    // One object is built per entry, and an empty list gives an empty array, not undefined.
    VARLO_NAPI_TRY(napi_value value, create_invalidation_to_js(env, entries[i]));
    VARLO_TRY_VOID(napi::set_element(env, array, static_cast<uint32_t>(i), value));
  }
  return array;
}

}  // namespace varlo::resolver_binding

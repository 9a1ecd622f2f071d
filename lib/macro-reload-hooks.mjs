// Module hooks that load a changed macro module afresh together with its own files: an import
// made by a module loaded under a reload version gets the same version, so Node's module cache
// holds it apart from the copy loaded before the change. Installed packages keep their first copy.
const PARAM = 'varlo-macro';

export async function resolve(specifier, context, nextResolve) {
  const result = await nextResolve(specifier, context);
  const parent = context.parentURL;
  if (parent === undefined || !parent.startsWith('file:') || !result.url.startsWith('file:')) return result;
  const version = new URL(parent).searchParams.get(PARAM);
  if (version === null) return result;
  const url = new URL(result.url);
  if (url.search !== '' || url.pathname.includes('/node_modules/')) return result;
  url.searchParams.set(PARAM, version);
  return { ...result, url: url.href };
}

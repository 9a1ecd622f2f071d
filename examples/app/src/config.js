export default { env: 'browser' };

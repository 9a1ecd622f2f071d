export default { env: 'node' };

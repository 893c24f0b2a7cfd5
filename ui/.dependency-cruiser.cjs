// The UI's floors, from the bottom: types and lib; the model; the stores; the services (with the
// window.api bridge); shared components and hooks; the features; the composition root (app/);
// the entry files. An import never runs up a floor, features meet only through their faces, and
// nothing runs in a circle.
const floors = [
  ['base', '^src/(types|lib)/'],
  ['model', '^src/model/'],
  ['store', '^src/store/'],
  ['services', '^src/(services/|nativeApi\\.ts$|browserApiMock\\.ts$)'],
  ['shared-ui', '^src/(components|hooks)/'],
  ['features', '^src/features/'],
  ['app', '^src/app/'],
  ['entry', '^src/((App|boot|main)(\\.test)?\\.tsx?$|bootstrap/)'],
];

const upward = floors.slice(0, -1).map(([name, path], index) => ({
  name: `${name}-imports-upward`,
  comment: `${name} may import only the floors below it`,
  severity: 'error',
  from: { path },
  to: { path: floors.slice(index + 1).map(([, above]) => above) },
}));

module.exports = {
  forbidden: [
    {
      name: 'no-circular',
      comment: 'no module reaches itself again through its imports',
      severity: 'error',
      from: {},
      to: { circular: true },
    },
    ...upward,
    {
      name: 'feature-through-face',
      comment: "another feature's modules are reached through its index.ts only",
      severity: 'error',
      from: { path: '^src/features/([^/]+)/', pathNot: '\\.test\\.tsx?$' },
      to: { path: '^src/features/[^/]+/', pathNot: ['^src/features/$1/', '^src/features/[^/]+/index\\.ts$'] },
    },
    {
      name: 'root-through-face',
      comment: 'the composition root and the entry files use features through their faces',
      severity: 'error',
      from: { path: '^src/(app/|App\\.tsx$|boot\\.tsx$|main\\.tsx$)' },
      to: { path: '^src/features/', pathNot: '^src/features/[^/]+/index\\.ts$' },
    },
    {
      name: 'app-only-from-entry',
      comment: 'only the entry files import the composition root',
      severity: 'error',
      from: { pathNot: ['^src/app/', '^src/(App|boot|main)(\\.test)?\\.tsx?$'] },
      to: { path: '^src/app/' },
    },
    {
      name: 'test-helpers-in-tests-only',
      severity: 'error',
      from: { path: '^src/', pathNot: ['\\.test\\.tsx?$', '^src/test/'] },
      to: { path: '^src/test/' },
    },
  ],
  options: {
    doNotFollow: { path: 'node_modules' },
    exclude: { path: '\\.css$' },
    tsPreCompilationDeps: true,
    tsConfig: { fileName: 'tsconfig.json' },
    enhancedResolveOptions: { extensions: ['.ts', '.tsx', '.js'] },
  },
};

// The page's linter: the recommended rules of ESLint and typescript-eslint, and React's rules of
// hooks, over the page's sources, its tests and its configuration files. `npm run lint` runs it;
// scripts/run-web-tests calls that.
import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import tseslint from "typescript-eslint";

export default tseslint.config(
  // The browser checks and the build scripts are plain Node programs run as they are.
  { ignores: ["dist/", "node_modules/", "browser-test/", "scripts/"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ["**/*.{ts,tsx}"],
    plugins: { "react-hooks": reactHooks },
    rules: {
      ...reactHooks.configs.recommended.rules,
      // A leading "_" names what is left out on purpose (a rest's dropped keys, a callback's
      // unused parameter), as the compiler's unused checks take it.
      "@typescript-eslint/no-unused-vars": [
        "error",
        {
          argsIgnorePattern: "^_",
          varsIgnorePattern: "^_",
          destructuredArrayIgnorePattern: "^_",
          caughtErrorsIgnorePattern: "^_",
          ignoreRestSiblings: true,
        },
      ],
      // One destructuring of several names, some changed later, stays one `let`.
      "prefer-const": ["error", { destructuring: "all" }],
    },
  },
  {
    files: ["**/*.cjs"],
    languageOptions: { sourceType: "commonjs", globals: { module: "writable", require: "readonly" } },
  },
);

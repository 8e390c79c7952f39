// How much slower than a quiet machine this one is: TARVONI_TEST_SLOWNESS as scripts/run-tests
// measured it (1 when unset), at most 10. The tests' time limits are stretched by it.
export function testSlowness(): number {
  const figure = Number(process.env.TARVONI_TEST_SLOWNESS);
  return Number.isFinite(figure) && figure > 1 ? Math.min(figure, 10) : 1;
}

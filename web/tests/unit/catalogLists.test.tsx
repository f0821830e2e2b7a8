// The page root's lists: asked again on a schedule while no catalog can be had.
import { act, renderHook } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";
import type { CatalogLists } from "../../src/catalog/loader";
import { useCatalogLists } from "../../src/catalog/useCatalogLists";

afterEach(() => {
  vi.useRealTimers();
});

const LISTS: CatalogLists = { products: [], services: [], solutions: [], banners: [] };

it("asks again 5, 10, 20 and 40 s after each load without a catalog, then every minute, and stops once one comes", async () => {
  vi.useFakeTimers();
  const asked: number[] = [];
  let catalogFrom = Infinity;
  const start = Date.now();
  const load = vi.fn(async () => {
    asked.push(Date.now() - start);
    return Date.now() - start >= catalogFrom ? LISTS : null;
  });
  const { result } = renderHook(() => useCatalogLists(load));
  const run = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
  await run(0);
  expect(result.current.state).toBe("missing");
  await run(194_999);
  expect(asked).toEqual([0, 5_000, 15_000, 35_000, 75_000, 135_000]);
  catalogFrom = 0;
  await run(1);
  expect(asked).toHaveLength(7);
  expect(result.current).toEqual({ state: "ready", lists: LISTS });
  await run(600_000);
  expect(asked).toHaveLength(7);
});

it("a load that throws counts as one without a catalog", async () => {
  vi.useFakeTimers();
  const load = vi.fn().mockRejectedValueOnce(new Error("broken")).mockResolvedValue(LISTS);
  const { result } = renderHook(() => useCatalogLists(load));
  await act(() => vi.advanceTimersByTimeAsync(0));
  expect(result.current.state).toBe("missing");
  await act(() => vi.advanceTimersByTimeAsync(5_000));
  expect(result.current.state).toBe("ready");
});

export const LOGO_DEPTH = 14;
export const SLICES = 28;
export const SLICE_SCALE = 0.97;

/** Depths of the coin's edge slices, evenly spread through its thickness. */
export const SLICE_LAYERS: readonly { id: number; z: number }[] = Array.from({ length: SLICES }, (_, k) => ({
  id: k,
  z: -LOGO_DEPTH / 2 + (k + 0.5) * (LOGO_DEPTH / SLICES),
}));

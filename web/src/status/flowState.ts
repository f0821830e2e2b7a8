// What a product's card shows of its running flow, kept page-wide beside the
// status store: a flow belongs to its product, so a card shown again while the
// flow runs renders it, and no second flow starts for that product. Beside it,
// the files that running flows save to or install from, one flow at a time.

import { useSyncExternalStore } from "react";
import { createListeners } from "../shared/listeners";
import type { Sounds } from "../sounds/useSounds";

export interface ProductFlow {
  /** The card's status; none until the card or its flow sets one (the store or the catalog then decides). */
  status?: string;
  busy: boolean;
  progress: number;
  error: string | null;
  /** The flow waits for a file that another flow is saving or installing from. */
  waiting?: boolean;
}

const IDLE: ProductFlow = { busy: false, progress: 0, error: null };

let flows: ReadonlyMap<string, ProductFlow> = new Map();
const listeners = createListeners();
/** The card that shows each product now, by its cues. */
const shownCards = new Map<string, Sounds>();
/** How many flows each product has begun. */
const begun = new Map<string, number>();
/** The files that running flows hold, each with the flows waiting for it in turn. */
const heldFiles = new Map<string, (() => void)[]>();

function replace(id: string, flow: ProductFlow | undefined): void {
  const next = new Map(flows);
  if (flow) next.set(id, flow);
  else next.delete(id);
  flows = next;
  listeners.notify();
}

export function getFlow(id: string): ProductFlow {
  return flows.get(id) ?? IDLE;
}

export function flowRuns(id: string): boolean {
  return getFlow(id).busy;
}

/** Changes what the product's card shows. An idle product that no card shows keeps nothing. */
export function patchFlow(id: string, patch: Partial<ProductFlow>): void {
  const next = { ...getFlow(id), ...patch };
  if (!next.busy && !shownCards.has(id)) {
    if (flows.has(id)) replace(id, undefined);
    return;
  }
  replace(id, next);
}

/** Starts a flow for the product unless one runs; false means nothing may start. */
export function beginFlow(id: string, patch: Partial<ProductFlow> = {}): boolean {
  if (flowRuns(id)) return false;
  begun.set(id, flowsBegun(id) + 1);
  patchFlow(id, { ...patch, busy: true });
  return true;
}

/** Tells a check whether a flow of the product began after it asked: its answer is then out of date. */
export function flowsBegun(id: string): number {
  return begun.get(id) ?? 0;
}

/**
 * Takes a file for a flow that saves to it or installs from it: at once when no flow holds it,
 * else in turn once the flows before have given it back (`onWait` says that it waits). Resolves
 * with the function that gives the file back; calling it again does nothing.
 */
export function holdFile(key: string, onWait?: () => void): Promise<() => void> {
  return new Promise((resolve) => {
    const grant = () => {
      let held = true;
      resolve(() => {
        if (!held) return;
        held = false;
        const next = heldFiles.get(key)?.shift();
        if (next) next();
        else heldFiles.delete(key);
      });
    };
    const queue = heldFiles.get(key);
    if (queue === undefined) {
      heldFiles.set(key, []);
      grant();
    } else {
      queue.push(grant);
      onWait?.();
    }
  });
}

/**
 * A card shows the product from now on and plays the cues of its flow; the
 * function given back ends that. An idle product's card state goes with its
 * card, so a card shown again starts from the store and its own check.
 */
export function showCard(id: string, sounds: Sounds): () => void {
  shownCards.set(id, sounds);
  return () => {
    if (shownCards.get(id) === sounds) shownCards.delete(id);
    if (!flowRuns(id)) patchFlow(id, {});
  };
}

/** The cues of a product's flow sound through the card that shows it, and not at all while none does. */
export function flowSounds(id: string): Pick<Sounds, "success" | "error"> {
  return {
    success: () => shownCards.get(id)?.success(),
    error: () => shownCards.get(id)?.error(),
  };
}

export function useProductFlow(id: string): ProductFlow {
  const get = () => getFlow(id);
  return useSyncExternalStore(listeners.subscribe, get, get);
}

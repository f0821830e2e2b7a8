import { listen, type UnlistenFn } from "./bridge";

/**
 * Follows one product's download progress. The returned function ends it at once, also before
 * the host has confirmed the subscription; without events (outside the launcher) nothing comes.
 */
export function onDownloadProgress(productId: string, onProgress: (percent: number) => void): UnlistenFn {
  let stop: UnlistenFn | undefined;
  let gone = false;
  listen("download-progress", (e) => {
    if (!gone && e.payload?.product_id === productId) onProgress(e.payload.progress);
  }).then(
    (unlisten) => {
      if (gone) unlisten();
      else stop = unlisten;
    },
    () => {},
  );
  return () => {
    gone = true;
    stop?.();
  };
}

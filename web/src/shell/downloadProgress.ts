import { listen, type ShellEvent, type UnlistenFn } from "./bridge";

/** The host's "download-progress" event. */
export interface DownloadProgress {
  product_id: string;
  progress: number;
  downloaded: number;
  total: number;
}

/**
 * Follows one product's download progress. The returned function ends it at once, also before
 * the host has confirmed the subscription; without events (outside the launcher) nothing comes.
 */
export function onDownloadProgress(productId: string, onProgress: (percent: number) => void): UnlistenFn {
  let stop: UnlistenFn | undefined;
  let gone = false;
  listen<DownloadProgress>("download-progress", (e: ShellEvent<DownloadProgress>) => {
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

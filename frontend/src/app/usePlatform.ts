import { useEffect, useState } from 'react';
import { insideShell } from '../bridge/bridge';
import { Shell } from '../bridge/shell';
import { setPlatformClass } from '../platform';

/** Asks the shell for the operating system when the view mounts; '' outside the shell or on failure. */
export function usePlatform(): string {
  const [platform, setPlatform] = useState('');
  useEffect(() => {
    if (!insideShell()) {
      setPlatformClass(null);
      return;
    }
    let live = true;
    Shell.platform()
      .then((name) => {
        if (!live) return;
        setPlatformClass(name);
        setPlatform(name);
      })
      .catch(() => setPlatformClass(null));
    return () => {
      live = false;
    };
  }, []);
  return platform;
}

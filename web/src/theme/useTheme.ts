import { useCallback, useEffect, useState } from "react";
import { readStorage, THEME_KEY, writeStorage } from "../storage";
import { nextTheme, themeFromStored, type Theme } from "./themes";

export function useTheme(): { theme: Theme; toggleTheme: () => void } {
  const [theme, setTheme] = useState<Theme>(() => themeFromStored(readStorage(THEME_KEY)));
  useEffect(() => {
    document.documentElement.setAttribute("data-theme", theme);
    writeStorage(THEME_KEY, theme);
  }, [theme]);
  const toggleTheme = useCallback(() => setTheme((t) => nextTheme(t)), []);
  return { theme, toggleTheme };
}

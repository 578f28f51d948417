// Dictionaries, the i18next instance and the interface language.
import i18next, { type i18n as I18n, type Module, type Resource } from 'i18next';
import { initReactI18next } from 'react-i18next';
import { enUS } from './en-US';
import { zhCN } from './zh-CN';

export type Language = 'zh-CN' | 'en-US';

export const defaultResources: Resource = {
  'zh-CN': { translation: zhCN },
  'en-US': { translation: enUS },
};

/** Creates the instance synchronously; Chinese is initial and fallback language. */
export function createI18n(resources: Resource = defaultResources, plugins: Module[] = []): I18n {
  const instance = i18next.createInstance();
  for (const p of plugins) instance.use(p);
  void instance.init({
    resources,
    lng: 'zh-CN',
    fallbackLng: 'zh-CN',
    initAsync: false,
    // React escapes rendered text itself.
    interpolation: { escapeValue: false },
  });
  return instance;
}

export const i18n = createI18n(defaultResources, [initReactI18next]);

/** "en-US" selects English; every other value Chinese. */
export function normaliseLanguage(code: string | undefined | null): Language {
  return code === 'en-US' ? 'en-US' : 'zh-CN';
}

export function applyLanguage(code: string | undefined | null): Language {
  const lang = normaliseLanguage(code);
  void i18n.changeLanguage(lang);
  document.documentElement.lang = lang;
  return lang;
}

export function currentLanguage(): Language {
  return normaliseLanguage(i18n.language);
}

declare const __APP_VERSION__: string;
declare const __WEBSITE_URL__: string;

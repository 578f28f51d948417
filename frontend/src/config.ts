export const PRODUCT_NAME = 'Kelvarine';
/** Known at build time; UpdateService.GetAppVersion replaces it once it answers. */
export const BUILD_VERSION: string = __APP_VERSION__;
export const WEBSITE_URL: string = __WEBSITE_URL__;

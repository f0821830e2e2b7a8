// Tables of cases that the page's tests share with the host's (tests/data at the repository's root).
import webAddresses from "../../../tests/data/web_addresses.json";

/** A text as the catalog gives it, and the address that travels to open_url (null: none does). */
export const WEB_ADDRESSES: { text: string; sent: string | null }[] = webAddresses;

// Tables of cases that the page's tests share with the host's (tests/data at the repository's root).
import fileNameKeys from "../../../tests/data/file_name_keys.json";
import webAddresses from "../../../tests/data/web_addresses.json";

/** A text as the catalog gives it, and the address that travels to open_url (null: none does). */
export const WEB_ADDRESSES: { text: string; sent: string | null }[] = webAddresses;

/** Groups of file names: with same, one key for all; without, a key of its own each. */
export const FILE_NAME_KEYS: { names: string[]; same: boolean }[] = fileNameKeys;

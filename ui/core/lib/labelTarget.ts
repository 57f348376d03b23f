// What a screen hands to the print dialogs: one thing to label.

export type LabelType = 'renter' | 'item' | 'variant';

/** A volunteer, an item or a serialised unit; `code` may be empty. The type picks the scan-code kind. */
export interface LabelTarget {
  uuid: string;
  name: string;
  code: string;
  type: LabelType;
}

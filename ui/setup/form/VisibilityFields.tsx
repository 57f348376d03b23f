// Which navigation entries and which cockpit modes are offered.
import { useTranslation } from 'react-i18next';
import { ChoiceButton, Field } from '../components/controls';
import type { SetupFormValues } from './setupForm';
import type { SectionProps } from './types';

type VisibilityField = 'showCockpitNav' | 'showBulkReturnNav' | 'showSaleMode' | 'showConsumptionMode';

const GROUPS: { label: string; entries: [VisibilityField, string][] }[] = [
  {
    label: 'setup.visibleMenuEntries',
    entries: [
      ['showCockpitNav', 'setup.menuCockpit'],
      ['showBulkReturnNav', 'setup.menuBulkReturn'],
    ],
  },
  {
    label: 'setup.visibleCockpitModes',
    entries: [
      ['showSaleMode', 'cockpit.modeSale'],
      ['showConsumptionMode', 'cockpit.modeConsumption'],
    ],
  },
];

export function VisibilityFields({ values, update }: SectionProps) {
  const { t } = useTranslation();
  return (
    <>
      {GROUPS.map((group) => (
        <Field key={group.label} label={t(group.label)}>
          <div className="flex gap-2">
            {group.entries.map(([field, key]) => (
              <ChoiceButton
                key={field}
                selected={values[field]}
                onClick={() => update({ [field]: !values[field] } as Partial<SetupFormValues>)}
              >
                {t(key)}
              </ChoiceButton>
            ))}
          </div>
        </Field>
      ))}
    </>
  );
}

// The frame of the print dialogs: the shared modal with a printer icon in the title and a close
// control in the corner.
import { Printer } from 'lucide-react';
import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Modal } from '../../core/components/Modal';

export interface LabelDialogFrameProps {
  open: boolean;
  onClose: () => void;
  title: ReactNode;
  /** Width and height limits of the panel. */
  className: string;
  children: ReactNode;
}

export function LabelDialogFrame({ open, onClose, title, className, children }: LabelDialogFrameProps) {
  const { t } = useTranslation();
  return (
    <Modal
      closeLabel={t('common.close')}
      focusPanel
      open={open}
      onClose={onClose}
      panelClassName={`flex flex-col gap-4 ${className}`}
      titleClassName="flex items-center gap-2 text-lg font-semibold"
      title={
        <>
          <Printer className="size-5" aria-hidden="true" />
          {title}
        </>
      }
    >
      {children}
    </Modal>
  );
}

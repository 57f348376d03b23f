// QR images for labels: level M, a quiet zone of one module, 300 pixels wide, black on white.
import QRCode from 'qrcode';

export function makeQrDataUrl(text: string): Promise<string> {
  return QRCode.toDataURL(text, {
    errorCorrectionLevel: 'M',
    margin: 1,
    width: 300,
    type: 'image/png',
    color: { dark: '#000000ff', light: '#ffffffff' },
  });
}

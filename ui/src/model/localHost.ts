/** Id of the built-in host that stands for the own machine (local shells, local files). */
export const LOCALHOST_HOST_ID = 'vantrel-localhost';
